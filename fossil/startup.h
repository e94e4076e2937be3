// ZEMBPORT's start-up: command line, pipes, flag-file names, banner. Its
// code lies outside the resident part and is given back to DOS with the
// rest of the program's block before the door is loaded.
#pragma once

// Steps up to the announcement; false when only the usage was shown.
// Ends the program itself on ESC (1) or a pipe time-out (3).
bool startup();

// The command interpreter and its command tail ("/C" and the door's command
// line, cut to the 126 characters DOS passes), kept for the run.
extern char comspec[128];  // empty: no COMSPEC, the door cannot be started
extern char doortail[127];
