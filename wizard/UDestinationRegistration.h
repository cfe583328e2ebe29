#pragma once
// Makes the destination side's parts known: the framework classes the
// factory makes with a type (file and folder destinations, the destination
// sets, the column map and the preview) and the product's page parts that the
// type registrations name.
void RegisterDestinationParts();
