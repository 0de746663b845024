// Holds a precompiled header that the targets of its kind reuse.
