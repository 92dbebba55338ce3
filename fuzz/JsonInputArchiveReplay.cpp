// Replays the JSON input archive target's corpus folder as an ordinary test.
#include "CorpusReplay.h"
#include "JsonInputArchiveEntry.h"

int main(int argc, char** argv) { return ov::fuzz::ReplayCorpus(argc, argv, ov::fuzz::ReadJsonDocumentIntoVariants); }
