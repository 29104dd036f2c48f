#!/usr/bin/env bash
# The shared library exports the 3MF build model's factories, reader and
# conversions, none of its internals, and does not link lib3MF.
set -euo pipefail
symbols=$(nm -D --defined-only -C "$1")
fail=0
for wanted in '_3MF::Read3MF' '_3MF::CreateBuildItem' '_3MF::CreateMeshObject' 'Shared::Get3MFModelReader' \
  '_3MF::Get3MFModelFactory' '_3MF::ConvertMTX4ToNMRMODELTRANSFORM' '_3MF::ConvertNMRMODELTRANSFORMToMTX4_t' \
  '_3MF::ConvertStringtoLP' 'IModel3MFReader::operator new' 'typeinfo for TVX::Mfg::AM::Shared::IModel3MFReader'; do
  if ! grep -qF "$wanted" <<<"$symbols"; then echo "missing export: $wanted"; fail=1; fi
done
for unwanted in 'Model3MFReader::Model3MFReader' 'MeshObject::' 'BuildItem::' '_3MF::Model::' 'ReadRootModelPart' \
  'AddMeshObjectsOfObject'; do
  if grep -F "$unwanted" <<<"$symbols" | grep -qvF 'IModel3MFReader'; then echo "unexpected export: $unwanted"; fail=1; fi
done
if grep -qE '^[0-9a-f]+ [A-Za-z] ((typeinfo|vtable) for )?NMR::' <<<"$symbols"; then echo "exports lib3MF's classes"; fail=1; fi
if readelf -d "$1" | grep -qi 'lib3mf'; then echo "links lib3MF"; fail=1; fi
exit $fail
