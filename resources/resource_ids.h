// Identifiers shared by the resource script and the code.
#ifndef KANRIX_RESOURCES_RESOURCE_IDS_H
#define KANRIX_RESOURCES_RESOURCE_IDS_H

#define IDS_USAGE 129

#endif
