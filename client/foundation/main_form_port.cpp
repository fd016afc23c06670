/*
 * Keeps one unowned pointer through which lower code reaches the registered main form.
 */
#include "client/foundation/main_form_port.h"

namespace {
MainFormPort* mainForm = nullptr;
}

MainFormPort* MainForm() { return mainForm; }

void SetMainForm(MainFormPort* form) { mainForm = form; }

HWND MainFormWindow() { return mainForm ? mainForm->Window() : nullptr; }
