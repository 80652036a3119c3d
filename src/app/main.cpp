// Velloram's entry point: reads the process role, runs the start-up steps in order and hands
// over to the window.
#include "app/startup.h"

int main(int argc, char** argv) { return runVelloram(argc, argv); }
