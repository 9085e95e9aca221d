// Copies one product file block by block, showing which in the progress
// window, and tells the user when the copy failed. The caller learns nothing:
// the install goes on with the next file either way.
#pragma once

void CopyFileWithProgress(const char* source, const char* target);
