/*
 * Declares the start-up function whose result main returns as exit code.
 */
#pragma once

int runVelloram(int argc, char** argv);
