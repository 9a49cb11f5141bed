#ifndef KANRIX_APP_RUN_H
#define KANRIX_APP_RUN_H

/// The whole program: checks the arguments (argv[0] the program, then the
/// port, then command and parameter pairs), sends every pair to the set and
/// shows what the user must see. `instance` is the module that holds the
/// usage text. Returns the exit code:
/// 0 done or usage shown, 1 too few arguments, 2 port not opened,
/// 3 failure with a message, 4 unexpected failure.
int Run(void* instance, int argc, char** argv);

#endif
