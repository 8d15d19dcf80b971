#include "app/TALVEK1p.h"

void TForm1::ShowRange100() {}
void TForm1::ShowRange200() {}
void TForm1::ShowRange500() {}
void TForm1::ShowRange1000() {}
void TForm1::ShowRange2000() {}
void TForm1::ShowRange5000() {}
