// A library of forwarded entry points still needs code of its own to link.
extern "C" int ClientForwarderMarker() { return 0; }
