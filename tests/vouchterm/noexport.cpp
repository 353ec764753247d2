// A shared library that loads but has no QOVDataProcPos: the terminal must treat it as missing.
extern "C" int QovSomethingElse() { return 0; }
