// A module for tst_fvbase_module, built beside the suite's libraries.
extern "C" __attribute__((visibility("default"))) int fvbaseTestAnswer() { return 42; }
