/*
 * Hands control to the command loop; its return ends the process with status 0.
 */
#include "app/command_loop.h"

int main() {
    CommandLoop();
    return 0;
}
