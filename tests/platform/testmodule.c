/* A module for the loader to find. */
int Answer(void) { return 42; }
