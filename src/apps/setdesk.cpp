#include "setup/setdesk_program.h"

int main() { return setup::SetdeskProgram(); }
