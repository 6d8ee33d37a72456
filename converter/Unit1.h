#pragma once
// The program's start, with the old program's names: its main window TForm1, whose show event
// runs the conversion, and the one instance of it, Form1.
#include <memory>

#include "converter/conversion_run.h"

class TForm1 : public ConversionRun {
 public:
  int FormShow() { return Run(); }
};

extern std::unique_ptr<TForm1> Form1;

// Shows Form1 (made and set up by the caller): the run with its error handling below. Returns
// the exit code (fileutil/exit_codes.h).
int ShowForm1();

// Program start: reads the command line and the password setting, creates Form1 and shows it.
// An error that ends the run goes to standard error as one line, with ExitFailed and no key
// wait; the batch is cancelled, so the base in the folder stays as it was (with
// --save-each-row the rows saved before the error stay). A wrong command line gives one usage
// line on standard error and ExitUsage, before anything is written; so does --check with
// --force or --save-each-row.
int RunApplication(int argc, char** argv);
