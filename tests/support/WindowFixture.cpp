/*
 * Creates the main window through Application, then hands out that same Form1.
 */
#include "support/WindowFixture.h"

TForm1& MainWindow()
{
    if (Form1 == nullptr)
        Application->CreateForm(Form1);
    return *Form1;
}
