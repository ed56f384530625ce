// The program's entry point; all of start-up is in program.h.
#include "program.h"

int main(int argc, char *argv[])
{
    return runProgram<TForm1>(argc, argv);
}
