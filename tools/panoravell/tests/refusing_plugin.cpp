// A plug-in module whose entry refuses every host, as a plug-in that cannot
// make its effect does.
extern "C" __attribute__((visibility("default"))) void* VSTPluginMain(void*) { return nullptr; }
