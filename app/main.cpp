// kxconvert: started in the folder that holds "Tarnvik2.dat".
#include "converter/Unit1.h"

int main(int argc, char** argv) { return RunApplication(argc, argv); }
