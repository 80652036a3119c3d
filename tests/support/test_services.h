#pragma once

#include "controller/services.h"

// Every test starts with a fresh service set over the current preference store. A test that
// needs other collaborators (a job state source, shorter waits, another program folder, no
// preference store at all) asks for a fresh set with its seams.
namespace testservices {

// The seams of the set every test starts with.
ServiceSeams defaults();

// Replaces the running test's set by a fresh one with `seams`. The previous set is retired,
// not freed: work it started may still resume into it.
Services& fresh(ServiceSeams seams = defaults());

} // namespace testservices
