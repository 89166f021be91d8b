# The stored thumbnail the module's answer is compared with.
target_compile_definitions(PluginInformation_test PRIVATE VIVOR_THUMBNAIL_PAM="${PROJECT_SOURCE_DIR}/host/Thumbnail.pam")
