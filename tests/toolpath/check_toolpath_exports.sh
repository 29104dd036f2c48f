#!/usr/bin/env bash
# The toolpath model's factories and conversions and the file and reader
# factories are exported; the implementation classes are not.
set -euo pipefail
symbols=$(nm -D --defined-only -C "$1")
fail=0
for wanted in CreateToolPathProfile CreateToolPathMetaData CreateToolPathCriticality CreateToolPathLayer \
  CreateToolPathSequence CreateDorviReader GetMetaDataIndex SummarizeToolpath SummarizeToolpathFile MoveToolpath ConvertTo2DPoints ConvertTo3DPoints ConvertToDouble ConvertToUnit32 \
  CreateMaterialisePath3MF Create3MFPathReader CreateTrumpfWzaFile CreateTrumpfWzaReader CreateToolpath3MFXFile WriteToolpath3MFX \
  LoadWholeLayer LoadLayerSequences HasPointsOnDisk \
  'typeinfo for TVX::Mfg::AM::Shared::IToolpathFile' 'typeinfo for TVX::Mfg::AM::Shared::IToolpathFileWza' \
  'typeinfo for TVX::Mfg::AM::Shared::IToolpathFile3MFX'; do
  if ! grep -qF "$wanted" <<<"$symbols"; then echo "missing export: $wanted"; fail=1; fi
done
for unwanted in 'ToolPathSequence::' 'ToolPathLayer::' 'ToolPath::' 'ToolpathFile::' 'MetaDataRemap' 'DorviReader::' 'ToolPathReader::' \
  'Toolpath3MFXReader::' 'Toolpath3MFXFile::' 'Toolpath3MFXWriter::' 'Tp3mfx::' 'TrumpfWza::' 'TrumpfWzaReader::' 'TrumpfWzaWriter::' 'BinaryReader::' 'BinaryWriter::' 'ProfileTripleIndex'; do
  if grep -F "$unwanted" <<<"$symbols" | grep -qv ' U '; then echo "unexpected export: $unwanted"; fail=1; fi
done
exit $fail
