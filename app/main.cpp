#include "nalo_app.h"

int main(int argc, char** argv) { return nalo::RunNalo(argc, argv); }
