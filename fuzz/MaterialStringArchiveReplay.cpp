// Replays the material text target's corpus folder as an ordinary test.
#include "CorpusReplay.h"
#include "MaterialStringArchiveEntry.h"

int main(int argc, char** argv) { return ov::fuzz::ReplayCorpus(argc, argv, ov::fuzz::ReadMaterialTextInEveryMode); }
