// Start-up: the loader functions through which the application reaches the
// brush engine.
#include <gtest/gtest.h>

#include <string>

#include "AppCore.h"
#include "TuftixLoader.h"

namespace {

TEST(TuftixLoader, LoadsAlwaysAndHandsOnToTheEngineFactories)
{
    ASSERT_TRUE(LoadLibTuftix());
    tuftix_0000000110000::IBrushLibrary* library = createNewIBrushLibrary();
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(library->getLibraryID(), "01_UntitledLibrary");
    EXPECT_EQ(library->getLibraryName(), "UntitledLibrary");
    for (int type : {0, 3, -1})
        EXPECT_EQ(createNewIBrush(type), nullptr) << "type " << type;
    tuftix_0000000110000::IBrush* one = createNewIBrush(1);
    tuftix_0000000110000::IBrush* two = createNewIBrush(2);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_STREQ(one->getLabel(), two->getLabel());
    EXPECT_STRNE(one->getLabel(), "IBrush");  // the bristle brush, not the interface
    destroyIBrush(one);
    destroyIBrush(two);
    destroyIBrush(nullptr);
    destroyIBrushLibrary(library);
    destroyIBrushLibrary(nullptr);
    UnloadLibTuftix();
}

TEST(TuftixLoader, SetUpWithoutTheCollectionLeavesNoBrush)
{
    AppCore app;
    testing::internal::CaptureStderr();
    app.initTuftix("/nonexistent/collection.tfxset");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "initTuftix failed at 1393\n");
    EXPECT_EQ(app.m_brush, nullptr);
    EXPECT_EQ(app.m_tuftix_lib, nullptr);
}

}  // namespace
