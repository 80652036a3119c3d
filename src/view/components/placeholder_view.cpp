// The widget library starts here; its components follow.
namespace velloram_views_anchor {
int anchor = 0;
}
