#pragma once
// The wizard library's registration, made by the composition root: routes the
// window's event-handler exceptions to the program's exception report, lets
// long runs process the window's pending events, and makes the wizards, the
// summary and run pages and their parts known to the session object factory.
// Calling it again registers everything anew.
void RegisterWizardClasses();
