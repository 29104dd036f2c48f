#!/usr/bin/env bash
# The toolpath model's factories and conversions and the reader factories
# are exported; the implementation classes are not.
set -euo pipefail
symbols=$(nm -D --defined-only -C "$1")
fail=0
for wanted in CreateToolPathProfile CreateToolPathMetaData CreateToolPathCriticality CreateToolPathLayer \
  CreateToolPathSequence CreateDorviReader GetMetaDataIndex ConvertTo2DPoints ConvertTo3DPoints ConvertToDouble ConvertToUnit32 \
  CreateMaterialisePath3MF Create3MFPathReader 'typeinfo for TVX::Mfg::AM::Shared::IToolpathFile'; do
  if ! grep -qF "$wanted" <<<"$symbols"; then echo "missing export: $wanted"; fail=1; fi
done
for unwanted in 'ToolPathSequence::' 'ToolPathLayer::' 'ToolPath::' 'ToolpathFile::' 'DorviReader::' 'ToolPathReader::' 'MetaDataRemap'; do
  if grep -F "$unwanted" <<<"$symbols" | grep -qv ' U '; then echo "unexpected export: $unwanted"; fail=1; fi
done
exit $fail
