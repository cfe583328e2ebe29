#pragma once
// The source side's classes: the framework parts the factory makes with their
// type (source-set controllers and packages, the show-data wrapper, the item
// map), and the product's parts it creates by name.
void RegisterSourcePartClasses();
