/*
 * Fans each call out to the added controllers in the order they were added, so that order also
 * decides which invalid page is reported first.
 */
#include "UConvertSessionFormMapper.h"

#include "UDataConvertController.h"

void TConvertSessionFormMapper::LoadSessionOptions() {
  for (TDataConvertController* c : FControllers) c->LoadSessionOptions();
}

void TConvertSessionFormMapper::SaveSessionOptions() {
  for (TDataConvertController* c : FControllers) c->SaveSessionOptions();
}

bool TConvertSessionFormMapper::Validate() {
  for (TDataConvertController* c : FControllers)
    if (!c->Validate()) return false;
  return true;
}
