/* A plug-in with no entry point but the first. */
const char* tomtec_plugin_interfaces(void) { return INTERFACES; }
