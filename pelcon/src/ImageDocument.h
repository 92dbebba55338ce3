#pragma once
// The image document: one PDF page per added image, written by SaveImageDocument.

namespace pelcon {

void ConfigureImageDocument(bool uncompressed);
int CreateImageDocument(const char* outputPath);
int AddImageToDocument(const char* imagePath, float width, float height);
int SaveImageDocument();
// Drops an unsaved document and its temporary file.
void DiscardImageDocument();

}  // namespace pelcon
