// The preview window of band reports.
#ifndef REPORTS_REPOEDITPREVIEWUNIT_H
#define REPORTS_REPOEDITPREVIEWUNIT_H

// The preview-style flag: 0 previews and designers open as ordinary windows, 1 inside the main
// window. Returns the one before.
int SetPreviewFormStyleFlag(int Value);
int PreviewFormStyleFlag();

#endif // REPORTS_REPOEDITPREVIEWUNIT_H
