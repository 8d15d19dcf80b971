// What the application object does the same way on every platform: it
// keeps the forms it made and names the main one.
#include "platform/Application.h"

TApplication::FormList::~FormList()
{
    for (TForm* form : Items)
        delete form;
}

void TApplication::Initialize() {}

void TApplication::AdoptForm(TForm* Form)
{
    Forms.Items.push_back(Form);
}

TForm* TApplication::MainForm() const
{
    return Forms.Items.empty() ? nullptr : Forms.Items.front();
}
