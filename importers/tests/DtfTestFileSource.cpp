// The DTF test-file writer of the library's own tests, compiled here too so that reader
// tests make their files the same way.
#include "dtf/tests/DtfTestFile.cpp"
