// The report service's namespace table (the global "namespaces" that the
// gSOAP runtime uses), in the order the envelope declares them.
#include "ReportService.nsmap"
