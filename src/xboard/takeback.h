// xboard/takeback.h — "undo" (and "remove"): takes plies back, announcing each in move-number form.
#pragma once

void TakeBack(const char* text);
