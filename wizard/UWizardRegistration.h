#pragma once
// The wizard library's registration, made by the composition root: routes the
// window's event-handler exceptions to the program's exception report and lets
// long runs process the window's pending events.
void RegisterWizardClasses();
