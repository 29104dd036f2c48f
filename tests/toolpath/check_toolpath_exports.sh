#!/usr/bin/env bash
# The toolpath model's and the WZA file's factories and conversions are exported; their
# implementation classes are not.
set -euo pipefail
symbols=$(nm -D --defined-only -C "$1")
fail=0
for wanted in CreateToolPathProfile CreateToolPathMetaData CreateToolPathCriticality CreateToolPathLayer \
  CreateToolPathSequence GetMetaDataIndex ConvertTo2DPoints ConvertTo3DPoints ConvertToDouble ConvertToUnit32 \
  'typeinfo for TVX::Mfg::AM::Shared::IToolpathFile' CreateTrumpfWzaFile CreateTrumpfWzaReader \
  'typeinfo for TVX::Mfg::AM::Shared::IToolpathFileWza'; do
  if ! grep -qF "$wanted" <<<"$symbols"; then echo "missing export: $wanted"; fail=1; fi
done
for unwanted in 'ToolPathSequence::' 'ToolPathLayer::' 'ToolPath::' 'ToolpathFile::' 'MetaDataRemap' \
  'TrumpfWza::' 'TrumpfWzaReader::' 'TrumpfWzaWriter::' 'BinaryReader::' 'BinaryWriter::' 'ProfileTripleIndex'; do
  if grep -F "$unwanted" <<<"$symbols" | grep -qv ' U '; then echo "unexpected export: $unwanted"; fail=1; fi
done
exit $fail
