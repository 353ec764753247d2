// A small library for the loading tests: one function and one value, with C names.
extern "C" {
__attribute__((visibility("default"))) int qov_test_answer() { return 42; }
__attribute__((visibility("default"))) int qov_test_value = 7;
}
