// What the reference books' library registers: their windows by class name, the goods book's chooser, the
// access rights they check and the barcode print form. Called once by the program's wiring and by the tests
// that need them; a second call does nothing.
#ifndef REFBOOKS_REFBOOKSREGISTRATION_H
#define REFBOOKS_REFBOOKSREGISTRATION_H

void RegisterRefBooks();

#endif // REFBOOKS_REFBOOKSREGISTRATION_H
