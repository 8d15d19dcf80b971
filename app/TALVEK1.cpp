// Program start.
#include "app/TALVEK1p.h"

int main(int argc, char* argv[])
{
    StartPlatform(argc, argv);
    Application->Initialize();
    Application->CreateForm(Form1);
    Application->Run();
    return 0;
}
