/*
 * Stores the parameter table a plugin fills at construction and answers the host's queries from
 * it. Most setters reach their entry through paramAt, which grows the table on demand, so indices
 * may be registered in any order. The queries check the index instead and never grow the table.
 * Names and labels are handed out as pointers into the table, so they hold only while it stays
 * unchanged.
 */
#include "ffgl/CFFGLPluginManager.h"

// Index 5 on an empty table creates six entries, the first five with default values. Growth may
// move the entries, so the returned pointer must not be kept across a call with a higher index.
CFFGLPluginManager::ParamInfo* CFFGLPluginManager::paramAt(unsigned index)
{
    if (index >= mParams.size()) mParams.resize(index + 1);
    return &mParams[index];
}

void CFFGLPluginManager::SetParamInfo(unsigned index, const char* name, uint32_t type, float defaultValue)
{
    ParamInfo* p = paramAt(index);
    p->name = name ? name : "";
    // Resets the label to the name, so a separate display name has to be set after this call.
    p->displayName = p->name;
    p->type = type;
    p->defaultValue = defaultValue;
}

void CFFGLPluginManager::SetParamRange(unsigned index, float min, float max) { paramAt(index)->range = {min, max}; }

void CFFGLPluginManager::SetOptionParamInfo(unsigned index, const char* name, unsigned numElements, float defaultIndex)
{
    SetParamInfo(index, name, FF_TYPE_OPTION, defaultIndex);
    ParamInfo* p = paramAt(index);
    // Replaces earlier elements with blank ones, so names and values must be filled in afterwards.
    p->elements.assign(numElements, Element{});
    // The range spans the element indices: four elements give 0 to 3. Zero is handled apart
    // because the unsigned subtraction would wrap round.
    p->range = {0.0f, numElements > 0 ? static_cast<float>(numElements - 1) : 0.0f};
}

void CFFGLPluginManager::SetParamElementInfo(unsigned index, unsigned element, const char* name, float value)
{
    ParamInfo* p = paramAt(index);
    if (element >= p->elements.size()) p->elements.resize(element + 1);
    p->elements[element] = {name ? name : "", value};
}

void CFFGLPluginManager::SetParamDisplayName(unsigned index, const std::string& displayName)
{
    // Unlike the other setters, this one ignores an index that has no entry yet.
    if (index < mParams.size()) mParams[index].displayName = displayName;
}

const char* CFFGLPluginManager::GetParamName(unsigned index) const
{
    return index < mParams.size() ? mParams[index].name.c_str() : nullptr;
}

uint32_t CFFGLPluginManager::GetParamType(unsigned index) const
{
    return index < mParams.size() ? mParams[index].type : FF_FAIL;
}

bool CFFGLPluginManager::GetParamDefault(unsigned index, float& value) const
{
    if (index >= mParams.size()) return false;
    value = mParams[index].defaultValue;
    return true;
}

bool CFFGLPluginManager::GetParamRange(unsigned index, RangeStruct& range) const
{
    if (index >= mParams.size()) return false;
    range = mParams[index].range;
    return true;
}

bool CFFGLPluginManager::GetNumParamElements(unsigned index, unsigned& count) const
{
    if (index >= mParams.size()) return false;
    const ParamInfo& p = mParams[index];
    // A parameter of another type counts as one element, whatever its element list holds.
    count = p.type == FF_TYPE_OPTION ? static_cast<unsigned>(p.elements.size()) : 1u;
    return true;
}

const char* CFFGLPluginManager::GetParamElementName(unsigned index, unsigned element) const
{
    if (index >= mParams.size() || element >= mParams[index].elements.size()) return nullptr;
    return mParams[index].elements[element].name.c_str();
}

bool CFFGLPluginManager::GetParamElementValue(unsigned index, unsigned element, float& value) const
{
    if (index >= mParams.size() || element >= mParams[index].elements.size()) return false;
    value = mParams[index].elements[element].value;
    return true;
}

const std::string* CFFGLPluginManager::GetParamDisplayName(unsigned index) const
{
    return index < mParams.size() ? &mParams[index].displayName : nullptr;
}

const std::string* CFFGLPluginManager::GetParamGroup(unsigned index) const
{
    return index < mParams.size() ? &mParams[index].group : nullptr;
}
