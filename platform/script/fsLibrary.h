// The engine's own library, declared in every script: the system functions (conversions, dates,
// strings, mathematics, variant arrays), the basic classes (TObject, TComponent, Exception) and the
// string lists (TStrings, TStringList), streams and TList, the
// datasets with their fields and the table-file classes, fonts, pens, brushes and pictures.
#ifndef PLATFORM_SCRIPT_FSLIBRARY_H
#define PLATFORM_SCRIPT_FSLIBRARY_H

class TfsScript;

void fsAddSystemLibrary(TfsScript* script);
void fsAddClassesLibrary(TfsScript* script);
void fsAddStringsLibrary(TfsScript* script);
void fsAddStreamsLibrary(TfsScript* script);
void fsAddDBLibrary(TfsScript* script);
void fsAddGraphicsLibrary(TfsScript* script);
// The library's objects (Application, Session): each script's own.
void fsAddLibraryObjects(TfsScript* script);

#endif // PLATFORM_SCRIPT_FSLIBRARY_H
