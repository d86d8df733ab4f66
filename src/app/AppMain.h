#pragma once
// The program's main block: the session start, the main window with the
// message loop when the start succeeded, and in every case the freeing of the
// session at the end.

namespace vendaro {

struct TAppSession;

// Runs the program on the (empty) session record; the process's exit code.
int RunProgram(TAppSession& session);

} // namespace vendaro
