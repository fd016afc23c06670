// A tiny library for the module tests, built twice: libkwintest.so and KwinPlain.so.
extern "C" {

__attribute__((visibility("default"))) int KwinTestAnswer() { return KWIN_TESTLIB_ANSWER; }

__attribute__((visibility("default"))) int kwinTestCounter = 0;

}
