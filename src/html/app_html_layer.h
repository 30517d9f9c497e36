#pragma once

#include "core/app/app_layers.h"

// The application's access to the HTML documents.
class AppDocumentLayer final : public DocumentLayer
{
public:
    void init() override;
    void terminate() override;
};

extern AppDocumentLayer g_appDocumentLayer;
