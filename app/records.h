#pragma once
// Every program-wide record back to its start value (a new run in the same process).
void resetProgramState();
