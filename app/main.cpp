// kxconvert: started without arguments in the folder that holds "Tarnvik2.dat".
#include "converter/Unit1.h"

int main() { return RunApplication(); }
